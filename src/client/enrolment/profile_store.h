#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace nelo::client {

// A speaker's model folder among the per-user models the engine reads, and the one it replaced.
// The engine skips folders whose names start with a dot, so the kept and the half-written ones
// stay out of its sight.
class ProfileStore {
 public:
  ProfileStore(std::filesystem::path modelsRoot, std::string name);

  std::filesystem::path current() const { return root_ / name_; }
  std::filesystem::path previous() const { return root_ / ("." + name_ + ".previous"); }
  // A fresh folder to write a new profile into, beside the current one so a rename moves it.
  std::filesystem::path staging() const;

  // Says whether a complete model folder loads; the reason when it does not.
  using Check = std::function<std::optional<std::string>(const std::filesystem::path&)>;

  // Checks the staged folder and puts it in place in one rename, keeping what it replaces (the
  // general model when there was no profile) for undo(). A staged folder that fails the check is
  // removed, and nothing else changes.
  std::optional<std::string> install(const std::filesystem::path& staged, const Check& check);

  // Brings back what the last install replaced, keeping the current profile in its place, so a
  // second undo takes it back. What happened, or why nothing could be.
  struct Undone {
    bool generalModel = false;  // the engine is back on the general model
  };
  std::variant<Undone, std::string> undo();

 private:
  std::filesystem::path root_;
  std::string name_;
};

}  // namespace nelo::client
