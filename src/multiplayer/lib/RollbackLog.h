// Rollback_Log: the session core's log, switched on by the "ggpo_log" environment variable.
#pragma once

// One printf-style line (the format carries its own line end), prefixed with "<s>.<ms> : ", the time
// since the first logged line. Off unless "ggpo_log" is on when first called; then the lines go to
// "log-<process id>.log" in the current directory when "ggpo_log_file" is also on (the file is
// truncated when opened and flushed after every line), else (or when it cannot be opened) to the
// standard output. Both switches and the start time are read once per process.
void Rollback_Log(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
