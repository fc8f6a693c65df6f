// Claiming a serial line for one program, as common serial libraries do for
// an exclusive open: an advisory lock (flock, exclusive, not waiting) on the
// open device, and on a real serial device the terminal's exclusive mode
// (TIOCEXCL), under which the kernel refuses every further open but a
// privileged one. A pseudo-terminal gets the lock only: its far end belongs
// to whoever plays the device, which may open the line again itself.
//
// The lock belongs to the open file description: every program that opens
// the line through its own open() and claims it competes for it, and the
// kernel drops it when the last descriptor of that open is closed, also when
// the program dies. Programs that do not claim the line are not held off by
// the lock (it is advisory); the exclusive mode holds off everyone.
#pragma once

namespace rs {

enum class LineClaim {
  kClaimed,  // this open holds the line
  kInUse,    // another open holds it: nothing was changed on the line
};

// Claims the line open on fd. The exclusive mode, when one was set, is
// reported in *exclusiveMode so that releaseLine can clear it. A device that
// takes no lock at all (no flock support) counts as claimed.
LineClaim claimLine(int fd, bool* exclusiveMode);

// Gives the line up before fd is closed: clears the exclusive mode that
// claimLine set. The lock itself goes with the descriptor.
void releaseLine(int fd, bool exclusiveMode);

// Whether an open() of a line failed because another program holds it in
// exclusive mode (errno EBUSY).
bool openRefusedAsInUse(int openErrno);

}  // namespace rs
