// Seams for tests of a read: a device and a target that pass every call
// to real ones, for a test to override the one call it changes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/disk/drive_opener.h"
#include "platform/disk/output_target.h"
#include "platform/disk/sector_device.h"

namespace torvek::testing {

// A target that passes every call to another; tests override what they change.
class TargetBetween : public OutputTarget {
 public:
  explicit TargetBetween(std::unique_ptr<OutputTarget> inner) : inner_(std::move(inner)) {}
  const std::string& path() const override { return inner_->path(); }
  void clear_old_files() override { inner_->clear_old_files(); }
  std::uint64_t room() override { return inner_->room(); }
  void open_file(int number, const std::string& name) override { inner_->open_file(number, name); }
  void append(std::string_view bytes) override { inner_->append(bytes); }
  void close_file() override { inner_->close_file(); }
  void finish() override { inner_->finish(); }
  void on_durable(std::function<void(const FileDurable&)> told) override { inner_->on_durable(std::move(told)); }

 private:
  std::unique_ptr<OutputTarget> inner_;
};

// A device that passes reads to another and tells `before` of each
// sector first.
class DeviceBetween : public SectorDevice {
 public:
  DeviceBetween(std::unique_ptr<SectorDevice> inner, std::function<void(std::uint64_t)> before)
      : inner_(std::move(inner)), before_(std::move(before)) {}
  std::uint64_t sectors() const override { return inner_->sectors(); }
  std::size_t block_size() const override { return inner_->block_size(); }
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override {
    before_(first);
    return inner_->read(first, count, out);
  }

 private:
  std::unique_ptr<SectorDevice> inner_;
  std::function<void(std::uint64_t)> before_;
};

// Drives opened by another opener, with the target put between by `wrap`.
class OpenerBetween : public DriveOpener {
 public:
  using Wrap = std::function<std::unique_ptr<OutputTarget>(std::unique_ptr<OutputTarget>)>;
  OpenerBetween(DriveOpener& inner, Wrap wrap) : inner_(inner), wrap_(std::move(wrap)) {}
  std::unique_ptr<SectorDevice> open_device(char letter) override { return inner_.open_device(letter); }
  std::unique_ptr<OutputTarget> open_target(char letter) override { return wrap_(inner_.open_target(letter)); }

 private:
  DriveOpener& inner_;
  Wrap wrap_;
};

}  // namespace torvek::testing
