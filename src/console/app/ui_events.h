// The fields of the UI events that workers put into the main window's queue,
// one record per kind. "devices" and "batch_result" carry device records and
// are read by the code that handles them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/ui/picture.h"

namespace deskmora {

inline constexpr const char* EVENT_DEVICES = "devices";
inline constexpr const char* EVENT_DISCOVERY_ERROR = "discovery_error";
inline constexpr const char* EVENT_THUMBNAIL = "thumbnail";
inline constexpr const char* EVENT_THUMBNAIL_ERROR = "thumbnail_error";
inline constexpr const char* EVENT_COMMAND_RESULT = "command_result";
inline constexpr const char* EVENT_BATCH_RESULT = "batch_result";

struct DiscoveryErrorEvent {
  std::string error;
};

struct ThumbnailEvent {
  std::string device_key;
  std::vector<unsigned char> jpeg;
};

// A "thumbnail" whose bytes the worker has checked already: the bytes, or
// null for bytes that did not decode (a card in view) or whose header did
// not read (a card out of view, which the worker does not decode).
struct CheckedThumbnailEvent {
  std::string device_key;
  std::shared_ptr<const std::string> jpeg;
  // For a card in view when the request went out: the picture rendered for
  // its picture area as it was then, so only the photo update is left to the
  // UI thread. Null for a card out of view.
  std::shared_ptr<const ui::Picture> prepared;
};

struct ThumbnailErrorEvent {
  std::string device_key;
  std::string error;
};

struct CommandResultEvent {
  std::string computer_name;
  std::string command;
  bool ok = false;
  std::string message;
};

}  // namespace deskmora
