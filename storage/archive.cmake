# The SD card and the document archive file.
target_sources(frsystem PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sd_card.cc
  ${CMAKE_CURRENT_LIST_DIR}/archive_storage.cc
  ${CMAKE_CURRENT_LIST_DIR}/archive_store.cc
  ${CMAKE_CURRENT_LIST_DIR}/archive_read.cc
  ${CMAKE_CURRENT_LIST_DIR}/archive_startup.cc)

fr_add_test(storage_archive_test
  ${CMAKE_CURRENT_LIST_DIR}/sd_card_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/archive_storage_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/archive_store_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/archive_startup_test.cc)
