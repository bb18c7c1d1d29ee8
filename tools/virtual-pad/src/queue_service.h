// The testbed's side of the descriptor queues (see queue_protocol.h): a
// thread that answers each open of a pad's node with the read end of a new
// queue of that pad. Opens are answered one at a time, in the order they
// come, so a descriptor never sees a report queued before it was opened.
#ifndef VIRTUAL_PAD_QUEUE_SERVICE_H
#define VIRTUAL_PAD_QUEUE_SERVICE_H

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace virtual_pad {

class PadDevice;

class QueueService {
public:
    // `find` returns the device whose node is the given /dev path, or null;
    // it is called on the service's thread.
    using Find = std::function<std::shared_ptr<PadDevice>(const std::string& devnode)>;
    QueueService(const std::string& root_dir, Find find);
    // Stops the thread at once and removes the socket.
    ~QueueService();
    QueueService(const QueueService&) = delete;
    QueueService& operator=(const QueueService&) = delete;

private:
    void serve();
    void answer(int connection);

    Find find_;
    std::string path_;
    int listener_ = -1, wake_ = -1;
    std::thread thread_;
};

}  // namespace virtual_pad

#endif
