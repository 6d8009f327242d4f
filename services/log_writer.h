// The two log writer threads and the opening of their files. Each writer wakes
// every 50 ms, and when lines wait it opens its file, writes every waiting line
// and closes the file again, so other readers can open the record log between
// batches. Layouts: record_log_format.h and error_log_format.h.
//
// While the Log folder is not yet known (g_LogDir empty), lines stay queued.
// When the stop flag is seen, the writer makes one more pass, so every line
// queued before the stop is written (when its file can be opened).
//
// The record writer also answers the hand-overs in its queue (log_hand_over.h)
// in their place among the lines: it syncs and restarts the record log itself,
// so neither meets the file held by a batch, and it closes the file before it
// answers.
#pragma once

#include <string_view>

#include "platform/win/types.h"

DWORD LogMsgThread(LPVOID parameter);     // parameter: the record queue's _ThreadParamStruct
DWORD LogErrMsgThread(LPVOID parameter);  // parameter: the error queue's _ThreadParamStruct

// Create the Log folder (with its parents) when missing and open the file for
// appending; showBox says whether a failure to open may show its box, and is
// set to the result (a failure silences the box until the next success).
// A record cut short at the end of the record log is blanked first.
bool OpenRecordLog(BYTE* showBox);
// The error log of the day that the line's time stamp names (today's for a
// line without one), emptied first when it holds an earlier month's lines.
bool OpenErrorLog(BYTE* showBox, std::string_view line);
// Appends the line and its line end to the open error log.
bool AppendErrorLine(std::string_view line);
void CloseRecordLog();
void CloseErrorLog();

// Puts what was written to the record log g_LogPath on disk, through the
// batch's own stream while one is open (the record writer calls this between
// lines). True when done or when there is no file; false with the reason in
// *error.
bool SyncRecordLogFile(DWORD* error);
// Deletes the record log g_LogPath (not while a batch holds it: the record
// writer calls this between lines). False with the reason in *error.
bool RemoveRecordLog(DWORD* error);

inline constexpr DWORD kLogWriterTick = 50;  // ms between a writer's passes
