// The two registration tables of the built-in variables, in their fixed order: the order gives the ids.
#include "Files/BuiltinVariables/BuiltinVariableTable.h"

#include "Files/BuiltinVariables/ArgumentVariables.h"
#include "Files/BuiltinVariables/InstanceVariables.h"
#include "Files/BuiltinVariables/OSVariables.h"
#include "Files/BuiltinVariables/PhysicsVariables.h"
#include "Files/BuiltinVariables/RoomVariables.h"
#include "Files/BuiltinVariables/RunVariables.h"
#include "multiplayer/RollbackVariables.h"
#include "wallpaper/WallpaperVariables.h"

namespace {

// Feeds the built-in variable registry from two constant tables, one for per-instance names and
// one for global names. Variable_BuiltIn_Init empties the registry, then RegisterRows walks each
// table from top to bottom and hands its rows to Variable_BuiltIn_Add. The instance boundary is
// marked between the two tables, and after the second the OS, rollback and wallpaper families add
// their own variables. A row's place is therefore part of its meaning: inserting, removing or
// moving one shifts what is registered after it, and changing tables puts it on the other side of
// the boundary.
constexpr BuiltinVariableRow kInstanceVariables[] = {
    {"x", &GV_X, &SV_X},
    {"y", &GV_Y, &SV_Y},
    {"xprevious", &GV_Xprevious, &SV_Xprevious},
    {"yprevious", &GV_Yprevious, &SV_Yprevious},
    {"xstart", &GV_Xstart, &SV_Xstart},
    {"ystart", &GV_Ystart, &SV_Ystart},
    {"hspeed", &GV_Hspeed, &SV_Hspeed},
    {"vspeed", &GV_Vspeed, &SV_Vspeed},
    {"direction", &GV_Direction, &SV_Direction},
    {"speed", &GV_Speed, &SV_Speed},
    {"friction", &GV_Friction, &SV_Friction},
    {"gravity", &GV_Gravity, &SV_Gravity},
    {"gravity_direction", &GV_GravityDirection, &SV_GravityDirection},
    {"in_collision_tree", &GV_InCollisionTree, nullptr},
    {"object_index", &GV_ObjectIndex, nullptr},
    {"id", &GV_Id, nullptr},
    {"alarm", &GV_Alarm, &SV_Alarm},
    {"solid", &GV_Solid, &SV_Solid},
    {"visible", &GV_Visible, &SV_Visible},
    {"managed", &GV_Managed, nullptr},
    {"collision_space", &GV_CollisionSpace, nullptr},
    {"persistent", &GV_Persistent, &SV_Persistent},
    {"depth", &GV_Depth, &SV_Depth},
    {"bbox_left", &GV_BboxLeft, nullptr},
    {"bbox_right", &GV_BboxRight, nullptr},
    {"bbox_top", &GV_BboxTop, nullptr},
    {"bbox_bottom", &GV_BboxBottom, nullptr},
    {"sprite_index", &GV_SpriteIndex, &SV_SpriteIndex},
    {"image_index", &GV_ImageIndex, &SV_ImageIndex},
    {"image_single", &GV_ImageSingle, &SV_ImageSingle},
    {"image_number", &GV_ImageNumber, nullptr},
    {"sprite_width", &GV_SpriteWidth, nullptr},
    {"sprite_height", &GV_SpriteHeight, nullptr},
    {"sprite_xoffset", &GV_SpriteXoffset, nullptr},
    {"sprite_yoffset", &GV_SpriteYoffset, nullptr},
    {"image_xscale", &GV_ImageXscale, &SV_ImageXscale},
    {"image_yscale", &GV_ImageYscale, &SV_ImageYscale},
    {"image_angle", &GV_ImageAngle, &SV_ImageAngle},
    {"image_alpha", &GV_ImageAlpha, &SV_ImageAlpha},
    {"image_blend", &GV_ImageBlend, &SV_ImageBlend},
    {"image_speed", &GV_ImageSpeed, &SV_ImageSpeed},
    {"mask_index", &GV_MaskIndex, &SV_MaskIndex},
    {"path_index", &GV_PathIndex, nullptr},
    {"path_position", &GV_PathPosition, &SV_PathPosition},
    {"path_positionprevious", &GV_PathPositionprevious, &SV_PathPositionprevious},
    {"path_speed", &GV_PathSpeed, &SV_PathSpeed},
    {"path_scale", &GV_PathScale, &SV_PathScale},
    {"path_orientation", &GV_PathOrientation, &SV_PathOrientation},
    {"path_endaction", &GV_PathEndaction, &SV_PathEndaction},
    {"timeline_index", &GV_TimelineIndex, &SV_TimelineIndex},
    {"timeline_position", &GV_TimelinePosition, &SV_TimelinePosition},
    {"timeline_speed", &GV_TimelineSpeed, &SV_TimelineSpeed},
    {"timeline_running", &GV_TimelineRunning, &SV_TimelineRunning},
    {"timeline_loop", &GV_TimelineLoop, &SV_TimelineLoop},
    {"async_load", &GV_AsyncLoad, nullptr},
    {"event_data", &GV_EventData, nullptr},
    {"phy_rotation", &GV_PhyRotation, &SV_PhyRotation},
    {"phy_position_x", &GV_PhyPositionX, &SV_PhyPositionX},
    {"phy_position_y", &GV_PhyPositionY, &SV_PhyPositionY},
    {"phy_angular_velocity", &GV_PhyAngularVelocity, &SV_PhyAngularVelocity},
    {"phy_linear_velocity_x", &GV_PhyLinearVelocityX, &SV_PhyLinearVelocityX},
    {"phy_linear_velocity_y", &GV_PhyLinearVelocityY, &SV_PhyLinearVelocityY},
    {"phy_speed_x", &GV_PhySpeedX, &SV_PhySpeedX},
    {"phy_speed_y", &GV_PhySpeedY, &SV_PhySpeedY},
    {"phy_angular_damping", &GV_PhyAngularDamping, &SV_PhyAngularDamping},
    {"phy_linear_damping", &GV_PhyLinearDamping, &SV_PhyLinearDamping},
    {"phy_bullet", &GV_PhyBullet, &SV_PhyBullet},
    {"phy_fixed_rotation", &GV_PhyFixedRotation, &SV_PhyFixedRotation},
    {"phy_active", &GV_PhyActive, &SV_PhyActive},
    {"phy_mass", &GV_PhyMass, nullptr},
    {"phy_inertia", &GV_PhyInertia, nullptr},
    {"phy_com_x", &GV_PhyComX, nullptr},
    {"phy_com_y", &GV_PhyComY, nullptr},
    {"phy_speed", &GV_PhySpeed, nullptr},
    {"phy_dynamic", &GV_PhyDynamic, nullptr},
    {"phy_kinematic", &GV_PhyKinematic, nullptr},
    {"phy_sleeping", &GV_PhySleeping, nullptr},
    {"phy_position_xprevious", &GV_PhyPositionXprevious, nullptr},
    {"phy_position_yprevious", &GV_PhyPositionYprevious, nullptr},
    {"phy_collision_points", &GV_PhyCollisionPoints, nullptr},
    {"phy_collision_x", &GV_PhyCollisionX, nullptr},
    {"phy_collision_y", &GV_PhyCollisionY, nullptr},
    {"phy_col_normal_x", &GV_PhyColNormalX, nullptr},
    {"phy_col_normal_y", &GV_PhyColNormalY, nullptr},
    {"display_aa", &GV_DisplayAa, nullptr},
    {"delta_time", &GV_DeltaTime, nullptr},
    {"webgl_enabled", &GV_WebglEnabled, nullptr},
    {"layer", &GV_Layer, &SV_Layer},
    {"on_ui_layer", &GV_OnUiLayer, nullptr},
    {"in_sequence", &GV_InSequence, nullptr},
    {"sequence_instance", &GV_SequenceInstance, nullptr},
    {"drawn_by_sequence", &GV_DrawnBySequence, &SV_DrawnBySequence},
};

// These rows follow the boundary. Counted from 0 over the whole registration, the 92 instance rows
// take 0 to 91, so argument_relative is 92, argument is 93, argumentN is 94 + N (argument15 is
// 109) and audio_bus_main is 192. A row added to the instance table moves all of these up by one.
// A null setter marks a variable that has a getter only, and neighbours can differ in this: room
// has SV_Room, while room_first and room_last have null.
constexpr BuiltinVariableRow kGlobalVariables[] = {
    {"argument_relative", &GV_ArgumentRelative, nullptr},
    {"argument", &GV_Argument, &SV_Argument},
    {"argument0", &GV_Argument0, &SV_Argument0},
    {"argument1", &GV_Argument1, &SV_Argument1},
    {"argument2", &GV_Argument2, &SV_Argument2},
    {"argument3", &GV_Argument3, &SV_Argument3},
    {"argument4", &GV_Argument4, &SV_Argument4},
    {"argument5", &GV_Argument5, &SV_Argument5},
    {"argument6", &GV_Argument6, &SV_Argument6},
    {"argument7", &GV_Argument7, &SV_Argument7},
    {"argument8", &GV_Argument8, &SV_Argument8},
    {"argument9", &GV_Argument9, &SV_Argument9},
    {"argument10", &GV_Argument10, &SV_Argument10},
    {"argument11", &GV_Argument11, &SV_Argument11},
    {"argument12", &GV_Argument12, &SV_Argument12},
    {"argument13", &GV_Argument13, &SV_Argument13},
    {"argument14", &GV_Argument14, &SV_Argument14},
    {"argument15", &GV_Argument15, &SV_Argument15},
    {"argument_count", &GV_ArgumentCount, nullptr},
    {"debug_mode", &GV_DebugMode, nullptr},
    {"pointer_invalid", &GV_PointerInvalid, nullptr},
    {"pointer_null", &GV_PointerNull, nullptr},
    {"undefined", &GV_Undefined, nullptr},
    {"NaN", &GV_NaN, nullptr},
    {"infinity", &GV_Infinity, nullptr},
    {"room", &GV_Room, &SV_Room},
    {"room_first", &GV_RoomFirst, nullptr},
    {"room_last", &GV_RoomLast, nullptr},
    {"transition_kind", &GV_TransitionKind, &SV_TransitionKind},
    {"transition_steps", &GV_TransitionSteps, &SV_TransitionSteps},
    {"score", &GV_Score, &SV_Score},
    {"lives", &GV_Lives, &SV_Lives},
    {"health", &GV_Health, &SV_Health},
    {"game_id", &GV_GameId, nullptr},
    {"game_display_name", &GV_GameDisplayName, nullptr},
    {"game_project_name", &GV_GameProjectName, nullptr},
    {"game_save_id", &GV_GameSaveId, nullptr},
    {"working_directory", &GV_WorkingDirectory, nullptr},
    {"temp_directory", &GV_TempDirectory, nullptr},
    {"cache_directory", &GV_CacheDirectory, nullptr},
    {"program_directory", &GV_ProgramDirectory, nullptr},
    {"instance_count", &GV_InstanceCount, nullptr},
    {"instance_id", &GV_InstanceId, nullptr},
    {"room_width", &GV_RoomWidth, &SV_RoomWidth},
    {"room_height", &GV_RoomHeight, &SV_RoomHeight},
    {"room_caption", &GV_RoomCaption, &SV_RoomCaption},
    {"room_speed", &GV_RoomSpeed, &SV_RoomSpeed},
    {"room_persistent", &GV_RoomPersistent, &SV_RoomPersistent},
    {"view_enabled", &GV_ViewEnabled, &SV_ViewEnabled},
    {"view_current", &GV_ViewCurrent, nullptr},
    {"view_visible", &GV_ViewVisible, &SV_ViewVisible},
    {"view_xview", &GV_ViewXview, &SV_ViewXview},
    {"view_yview", &GV_ViewYview, &SV_ViewYview},
    {"view_wview", &GV_ViewWview, &SV_ViewWview},
    {"view_hview", &GV_ViewHview, &SV_ViewHview},
    {"view_xport", &GV_ViewXport, &SV_ViewXport},
    {"view_yport", &GV_ViewYport, &SV_ViewYport},
    {"view_wport", &GV_ViewWport, &SV_ViewWport},
    {"view_hport", &GV_ViewHport, &SV_ViewHport},
    {"view_angle", &GV_ViewAngle, &SV_ViewAngle},
    {"view_hborder", &GV_ViewHborder, &SV_ViewHborder},
    {"view_vborder", &GV_ViewVborder, &SV_ViewVborder},
    {"view_hspeed", &GV_ViewHspeed, &SV_ViewHspeed},
    {"view_vspeed", &GV_ViewVspeed, &SV_ViewVspeed},
    {"view_object", &GV_ViewObject, &SV_ViewObject},
    {"view_surface_id", &GV_ViewSurfaceId, &SV_ViewSurfaceId},
    {"view_camera", &GV_ViewCamera, &SV_ViewCamera},
    {"mouse_x", &GV_MouseX, nullptr},
    {"mouse_y", &GV_MouseY, nullptr},
    {"mouse_button", &GV_MouseButton, &SV_MouseButton},
    {"mouse_lastbutton", &GV_MouseLastbutton, &SV_MouseLastbutton},
    {"keyboard_key", &GV_KeyboardKey, &SV_KeyboardKey},
    {"keyboard_lastkey", &GV_KeyboardLastkey, &SV_KeyboardLastkey},
    {"keyboard_lastchar", &GV_KeyboardLastchar, &SV_KeyboardLastchar},
    {"keyboard_string", &GV_KeyboardString, &SV_KeyboardString},
    {"cursor_sprite", &GV_CursorSprite, &SV_CursorSprite},
    {"show_score", &GV_ShowScore, &SV_ShowScore},
    {"show_lives", &GV_ShowLives, &SV_ShowLives},
    {"show_health", &GV_ShowHealth, &SV_ShowHealth},
    {"caption_score", &GV_CaptionScore, &SV_CaptionScore},
    {"caption_lives", &GV_CaptionLives, &SV_CaptionLives},
    {"caption_health", &GV_CaptionHealth, &SV_CaptionHealth},
    {"fps", &GV_Fps, nullptr},
    {"fps_real", &GV_FpsReal, nullptr},
    {"current_time", &GV_CurrentTime, nullptr},
    {"current_year", &GV_CurrentYear, nullptr},
    {"current_month", &GV_CurrentMonth, nullptr},
    {"current_day", &GV_CurrentDay, nullptr},
    {"current_weekday", &GV_CurrentWeekday, nullptr},
    {"current_hour", &GV_CurrentHour, nullptr},
    {"current_minute", &GV_CurrentMinute, nullptr},
    {"current_second", &GV_CurrentSecond, nullptr},
    {"event_type", &GV_EventType, nullptr},
    {"event_number", &GV_EventNumber, nullptr},
    {"event_object", &GV_EventObject, nullptr},
    {"event_action", &GV_EventAction, nullptr},
    {"error_occurred", &GV_ErrorOccurred, &SV_ErrorOccurred},
    {"error_last", &GV_ErrorLast, &SV_ErrorLast},
    {"application_surface", &GV_ApplicationSurface, nullptr},
    {"font_texture_page_size", &GV_FontTexturePageSize, &SV_FontTexturePageSize},
    {"audio_bus_main", &GV_AudioBusMain, nullptr},
};

// Taking the array by reference keeps its length in the type, so N is deduced for each table and a
// new row needs no count to be updated. A plain pointer parameter would lose the length, and the
// range-for would not compile.
template <size_t N>
void RegisterRows(const BuiltinVariableRow (&rows)[N])
{
    for (const BuiltinVariableRow& row : rows) {
        // Rows go in strictly in array order. The getter and setter pointers are passed on as they
        // stand, a null setter included, so what a write to a variable without a setter does is
        // left to the registry. The name is a string literal and stays valid for the whole run.
        Variable_BuiltIn_Add(row.name, row.getter, row.setter);
    }
}

}  // namespace

// The order of the three calls matters. The clear comes first so that x is entry 0, and the
// instance block has to precede the globals because Variable_BuiltIn_RegisterGlobals marks the
// boundary at the point the registration has then reached. Swapped, the mark would fall before
// both tables and the instance variables would land behind the globals.
void Variable_BuiltIn_Init()
{
    // Makes a repeated call start over instead of adding a second set of rows behind the first.
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_RegisterInstanceVars();
    Variable_BuiltIn_RegisterGlobals();
}

// Neither empties the registry nor marks the boundary. Called on its own it adds its 92 rows to
// whatever is registered already, so the positions hold only if the caller clears first, as
// Variable_BuiltIn_Init does.
void Variable_BuiltIn_RegisterInstanceVars()
{
    // The table also holds names that are not plainly about one instance, such as delta_time,
    // display_aa and webgl_enabled; they count as instance variables because they are registered
    // before the boundary.
    RegisterRows(kInstanceVariables);
}

// Expects the instance block to be registered already, since the mark it sets closes that block.
void Variable_BuiltIn_RegisterGlobals()
{
    // Has to stand before the first global row: after RegisterRows it would put the 101 global
    // rows on the instance side. With the tables as they are it falls between drawn_by_sequence
    // (entry 91) and argument_relative (entry 92).
    Variable_BuiltIn_MarkInstanceBoundary();
    RegisterRows(kGlobalVariables);
    // The families add their variables behind audio_bus_main, so the OS ones begin at entry 193.
    // How many each family adds decides where the next begins: one more OS variable shifts the
    // rollback and wallpaper ones but neither table here. A further family called after the
    // wallpaper one would leave the earlier positions alone.
    Variable_RegisterOSVariables();
    Variable_RegisterRollbackVariables();
    Wallpaper_RegisterVariables();
}
