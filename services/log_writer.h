// The two log writer threads and the opening of their files. Each writer wakes
// every 50 ms, and when lines wait it opens its file, writes every waiting line
// and closes the file again, so other readers can open the record log between
// batches. Layouts: record_log_format.h and error_log_format.h.
//
// While the Log folder is not yet known (g_LogDir empty), lines stay queued.
// When the stop flag is seen, the writer makes one more pass, so every line
// queued before the stop is written (when its file can be opened).
#pragma once

#include "platform/win/types.h"

DWORD LogMsgThread(LPVOID parameter);     // parameter: the record queue's _ThreadParamStruct
DWORD LogErrMsgThread(LPVOID parameter);  // parameter: the error queue's _ThreadParamStruct

// Create the Log folder (with its parents) when missing and open the file for
// appending; showBox says whether a failure to open may show its box, and is
// set to the result (a failure silences the box until the next success).
bool OpenRecordLog(BYTE* showBox);
bool OpenErrorLog(BYTE* showBox);
void CloseRecordLog();
void CloseErrorLog();

inline constexpr DWORD kLogWriterTick = 50;  // ms between a writer's passes
