// createDocument: the factory of the document family, by kind.
#pragma once

#include <cstdint>
#include <memory>

#include "documents/base_work_document.h"

// A new document of `kind` for the device, with copies of the given records
// (a null record gives the record's default) and the cashier record; a
// fiscalization (kind 1) always starts from the default registration,
// whatever regData is given. An empty pointer for a kind outside 1 to 7.
std::shared_ptr<BaseWorkDocument> createDocument(Device& device, uint8_t kind,
                                                 const std::shared_ptr<const ModelData>& modelData,
                                                 const std::shared_ptr<const RegData>& regData,
                                                 const Cashier& cashier);
