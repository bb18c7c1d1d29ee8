// What the testbed and the descriptor-queue preload agree on. A process that
// opens a pad's node connects to the testbed's queue socket, sends the node
// ("/dev/hidraw0\n") and receives, as SCM_RIGHTS, the read end of a pipe of
// its own: that descriptor's input-report queue, as the kernel keeps one per
// open hidraw descriptor. No descriptor comes back when the node has no pad.
#ifndef VIRTUAL_PAD_QUEUE_PROTOCOL_H
#define VIRTUAL_PAD_QUEUE_PROTOCOL_H

namespace virtual_pad {

// Below the testbed's root directory ($UMOCKDEV_DIR).
constexpr const char* kQueueSocket = "/virtual-pad/queues";
// Nodes whose opens get a queue of their own.
constexpr const char* kQueuedNodePrefix = "/dev/hidraw";
// The one data byte that goes with the descriptor.
constexpr char kQueueGranted = 'q';

}  // namespace virtual_pad

#endif
