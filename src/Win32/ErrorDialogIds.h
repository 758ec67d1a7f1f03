// Resource ids of the error dialog, shared by its template and its procedure.
#pragma once

#define IDD_ERROR_CODE 130
#define IDC_ERROR_TEXT 1001
#define IDC_ERROR_COPY 1063
#define IDC_ERROR_CLEAR 1064
