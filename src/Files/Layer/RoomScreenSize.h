// RoomScreenSize: the renderer's screen size taken from the room's visible view ports, or from the room.
#pragma once

class CRoom;

// At room start and after a saved game is restored: the size the room draws (the ports' far edges,
// at least 8 x 8, or the room's size without views), clamped to the largest texture; unless it
// equals the requested window size, the renderer's screen size.
void Room_SizeWindowToViews(CRoom* room);
// The same for the current room (a row of the stage table).
void Room_SizeWindowToCurrentViews();
