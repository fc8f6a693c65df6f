/*
 * Fixes the host port's settings at construction; open() comes separately.
 */
#include "link/host_line.h"

SerialHostLine::SerialHostLine(const std::string& path)
    : port_(path, rs::BAUD_115200, rs::DATA_8, rs::PARITY_NONE, rs::STOP_1) {
  port_.setEcho(false);
  port_.setTimeout(-1);
}
