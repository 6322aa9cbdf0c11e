/*
 * Sums bytes from any thread with relaxed atomic additions. Only the owning thread converts the
 * sum into eventer progress calls. Each share adds, when it is destroyed, whatever part of its
 * bytes went unreported.
 */
#include "progress/ByteProgress.h"

#include <algorithm>

#include "progress/Eventer.h"

namespace kfs {

ByteProgress::ByteProgress(TEventer* eventer, uint64_t totalBytes)
    : eventer_(eventer), total_(totalBytes), owner_(std::this_thread::get_id()) {
  Show();
}

void ByteProgress::Add(uint64_t bytes) {
  done_.fetch_add(bytes, std::memory_order_relaxed);
  if (std::this_thread::get_id() == owner_) Show();
}

void ByteProgress::Show() {
  if (eventer_ == nullptr) return;
  const uint64_t done = std::min(Done(), total_);
  const auto step =
      total_ == 0 ? kSteps : static_cast<int32_t>(done * static_cast<uint64_t>(kSteps) / total_);
  // shown_ starts at -1, so the constructor's Show always forwards step 0.
  if (step == shown_) return;
  shown_ = step;
  eventer_->SetProgress(step, kSteps);
}

void ByteProgressShare::Report(uint64_t bytes) {
  reported_.fetch_add(bytes, std::memory_order_relaxed);
  progress_.Add(bytes);
}

ByteProgressShare::~ByteProgressShare() {
  const uint64_t reported = reported_.load(std::memory_order_relaxed);
  // Example: a share of 500 with 300 reported adds 200. Reporting more than the share adds nothing
  // here.
  if (reported < bytes_) progress_.Add(bytes_ - reported);
}

}  // namespace kfs
