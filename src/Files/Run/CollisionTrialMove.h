// CollisionTrialMove: an instance moved to a probe position for a place test and put back, also when the test raises.
#pragma once

class CInstance;

// Brings the instance's box up to date and keeps it with x and y; MoveTo places the instance at the
// probe position with its box brought up to date there. The destructor puts x, y, the kept box and the
// index entry back, so a script error thrown while the instance stands at the probe position (a
// missing tile set, a box that is not finite) leaves no trace of the test.
class CollisionTrialMove {
public:
    explicit CollisionTrialMove(CInstance* instance);
    ~CollisionTrialMove();
    CollisionTrialMove(const CollisionTrialMove&) = delete;
    CollisionTrialMove& operator=(const CollisionTrialMove&) = delete;

    void MoveTo(float x, float y);

private:
    void Restore();

    CInstance* m_instance;
    float m_x;
    float m_y;
    float m_box[4];
    unsigned m_boxFlags;
    bool m_moved = false;
};
