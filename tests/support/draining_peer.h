#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "support/pty_peer.h"

namespace brenmoor::testsupport {

// A silent pod that takes everything the line sends and keeps none of it:
// each piece goes to `take`, on a thread of its own, until destroyed.
template <class Take>
class DrainingPeer {
 public:
  explicit DrainingPeer(Take take) : take_(std::move(take)), reader_([this] { Drain(); }) {}
  ~DrainingPeer() {
    stopping_ = true;
    reader_.join();
  }
  DrainingPeer(const DrainingPeer&) = delete;
  DrainingPeer& operator=(const DrainingPeer&) = delete;

  const std::string& Path() const { return peer_.Path(); }

 private:
  void Drain() {
    while (!stopping_) {
      const std::string piece = peer_.Receive(std::size_t{64} * 1024, std::chrono::milliseconds(20));
      if (!piece.empty()) take_(piece);
    }
  }

  PtyPeer peer_;
  Take take_;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

}  // namespace brenmoor::testsupport
