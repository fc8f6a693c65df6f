/*
 * Brings the document archive into use at start-up and seeds the device status from it. Without a
 * card it stops before touching the storage object.
 */
#include "archive/archive_startup.h"

#include "device/device.h"
#include "storage/sd_card.h"

void loadArchiveAtStartup(Device& device, std::unique_ptr<ArchiveStorage>* archive) {
  FrStatus::Status& status = device.status;
  if (!mountCard(device.board)) {
    status.setFlag(FrStatus::sdCardMounted | FrStatus::archiveReady, false);
    return;
  }
  // The old storage object goes first, so that two never exist on the same path at once.
  archive->reset();
  *archive = std::make_unique<ArchiveStorage>(device, archivePath(device.board));
  status.setFlag(FrStatus::sdCardMounted | FrStatus::archiveReady, true);
  ArchiveStorage& storage = **archive;
  // A file that fails verification is not opened.
  if (!storage.verifyOrCreate() || !storage.open()) status.setFlag(FrStatus::archiveReady, false);

  status.setFreeSpace(storage.readFreeSpace());
  status.setRegistrationCount(storage.readRegistrationCount());
  const ArchiveStorage::LastDocument last = storage.readLastDocument();
  status.setLastDocNumber(last.number);
  status.setLastDocTime(last.dateTime);
  storage.loadStatus();
}
