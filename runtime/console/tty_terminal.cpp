// Placeholder until the real back end lands.
#include "runtime/console/tty_terminal.h"

namespace lb::console {

struct TtyTerminal::State {};

std::unique_ptr<TtyTerminal> TtyTerminal::open(platform::Clock&, std::string& error) {
  error = "terminal back end not built yet";
  return nullptr;
}
TtyTerminal::~TtyTerminal() = default;
void TtyTerminal::present(const Screen&) {}
std::optional<int> TtyTerminal::read_key(double) { return std::nullopt; }
bool TtyTerminal::is_color() const { return false; }
void TtyTerminal::suspend() {}
void TtyTerminal::resume() {}
void TtyTerminal::restore_now() {}

}  // namespace lb::console
