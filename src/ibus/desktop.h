#pragma once

#include "ibus/input_context.h"

namespace nelo::ibus {

// The user's desktop: GTK's clipboard (opened only when first needed, on the display the
// session gives us) and the notification service on the session bus.
class SessionDesktop : public Desktop {
 public:
  bool toClipboard(const std::string& text) override;
  void notify(const std::string& summary, const std::string& body) override;

 private:
  bool gtkStarted_ = false;
  bool gtkFailed_ = false;
};

}  // namespace nelo::ibus
