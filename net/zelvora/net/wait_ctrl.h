// What a socket needs of a countdown control for its blocking operations. The control itself
// is a widget and lives above this layer; it tells the sockets that use it when it goes away.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace zelvora {

class TCustomWSocket;

class TWaitCtrl {
public:
    enum { mrStopped = 1, mrTimeout = 2 };

    virtual ~TWaitCtrl();
    // The remaining seconds as text; "0" means 15.
    virtual void SetCaption(const std::string& caption) = 0;
    // Counts down while pumping the application's messages; mrStopped or mrTimeout.
    virtual int ShowModal() = 0;
    virtual void Stop() = 0;

    void FreeNotification(TCustomWSocket* socket);
    void RemoveFreeNotification(TCustomWSocket* socket);

private:
    std::vector<TCustomWSocket*> users_;
};

}  // namespace zelvora
