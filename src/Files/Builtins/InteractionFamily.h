// The interaction family of built-ins: message and question dialogs, keyboard and mouse.
#pragma once

// Registers the interaction family ("show_message", "show_question", ...).
void Function_Interaction_Register();
