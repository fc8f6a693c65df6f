// What the reports, the copies and the counters take of a document read
// back from the archive, in one call, for the targets that read documents
// back: every print, answer, sign check and counter fold of it.
#pragma once

#include "documents/base_work_document.h"

namespace fuzzing {

void useStoredDocument(const BaseWorkDocument& document);

}  // namespace fuzzing
