// Resource ids of the message and input dialogs, shared by their templates and their procedures.
#pragma once

#define IDD_INPUTQUERY 140
#define IDD_QUESTION 141
#define IDD_MESSAGE_ASYNC 142
#define IDD_LOGIN_ASYNC 143

#define IDC_INPUT_PROMPT 1055
#define IDC_INPUT_EDIT 1061
#define IDC_LOGIN_PASSWORD 1062
#define IDC_QUESTION_YES 1066
#define IDC_QUESTION_NO 1067
#define IDC_QUESTION_PROMPT 1068
#define IDC_LOGIN_NAME_LABEL 1068
#define IDC_LOGIN_PASSWORD_LABEL 1069
#define IDC_LOGIN_NAME 1070
#define IDC_MESSAGE_TEXT 1084
