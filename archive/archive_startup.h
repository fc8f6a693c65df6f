// Start-up of the SD card and the document archive: the step of the core
// worker's start-up between loading the identity and printing the start-up
// slip.
#pragma once

#include <memory>

#include "archive/archive_storage.h"

struct Device;

// Mounts the card (storage/sd_card.h). Without it: clears the status flags
// sdCardMounted and archiveReady and leaves *archive as it is. With it:
// replaces *archive by a new ArchiveStorage on the card's archive path, sets
// sdCardMounted and archiveReady, verifies or creates the file and opens it
// (clearing archiveReady when either fails), then copies into the status
// records, whatever the outcome: the free space, the registration count,
// the last document's number and time, and the shift state (loadStatus).
// Called once, on the main thread, before the host thread starts.
void loadArchiveAtStartup(Device& device, std::unique_ptr<ArchiveStorage>* archive);
