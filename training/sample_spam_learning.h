// Learning the sample spam: each record of the sample-spam file, dressed with
// the next harvested header pair, is learned as spam by the run's
// g_TrainSBaseFunc.
#pragma once

#include <string>
#include <string_view>

#include "training/sample_spam.h"
#include "training/training_objects.h"

// The next header pair to dress a sample with; 0 when the add-in is loaded and
// never reset, so the pairs are used in turn across passes and runs. Training
// thread only.
extern int g_SampleHeaderIndex;

// Opens g_SampleSpamPath into file when it is closed, then reads the sample
// count at the current position. 0 when the file cannot be opened (with the
// error-log line "Cannot open Sample Spam file.") or holds no count.
int OpenSampleSpam(SampleSpamFile* file);

// Dresses text with the pair at headerIndex (starting again at 0 past the end
// of the list) and advances headerIndex; an empty list leaves the text as it is.
std::string DressSampleSpam(std::string_view text, const InetHeaderList& headers, int& headerIndex);

// One sample step: reads the next record, dresses it with the pairs of
// g_InetHeaderList and learns it. Learns nothing at the end of the file or on a
// cancel; a damaged record or one without memory for it writes "Learn Sample
// Spam Mail - Failed !!!".
void LearnSampleSpamMail(SampleSpamFile* file);
