#pragma once
// A fresh socat pty pair for serial tests: the program opens the near end as
// its port, the test holds the far end as the host or device behind it.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "peers/peer_support.h"

namespace peers {

class PtyPair {
  public:
    explicit PtyPair(const std::string& dir) : near(dir + "/near"), far(dir + "/far") {
        const std::string socat = FindInPath("socat");
        if (socat.empty()) return;
        process_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{socat, "pty,raw,echo=0,link=" + near,
                                     "pty,raw,echo=0,link=" + far},
            dir + "/socat.log");
        for (int i = 0;
             i < 250 && (::access(near.c_str(), F_OK) != 0 || ::access(far.c_str(), F_OK) != 0);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        farFd = ::open(far.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyPair() {
        if (farFd >= 0) ::close(farFd);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    std::string near, far;
    int farFd = -1;

  private:
    std::unique_ptr<PeerProcess> process_;
};

}  // namespace peers
