/*
 * Asks the terminal what pictures it can show and settles on one way of drawing them. The query
 * goes out through host_terminal_write, wrapped for the passthrough found from the environment;
 * the replies come back on the descriptor keys are read from, so keys typed meanwhile are mixed in
 * and handed on through typed. Raw input has to be on already, or the replies would be echoed and
 * held back until a line end.
 */
#include "host/terminal/terminal_detect.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "files/reports.h"
#include "host/terminal/host_terminal.h"
#include "host/terminal/graphics/passthrough.h"

namespace {

constexpr auto answer_wait = std::chrono::milliseconds(300);

const char* protocol_name(TerminalChoice choice) { return choice == TerminalChoice::kitty ? "kitty" : "sixel"; }

// Reads the terminal keys come from until the primary attributes have come or the wait is over.
std::string read_answers(int terminal) {
  std::string bytes;
  // One deadline for all the reads, so bytes trickling in cannot prolong the wait.
  const auto limit = std::chrono::steady_clock::now() + answer_wait;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd request{terminal, POLLIN, 0};
    const int ready = poll(&request, 1, static_cast<int>(left));
    if (ready < 0) continue;  // a signal: wait on
    if (ready == 0 || (request.revents & POLLIN) == 0) break;
    char buffer[512];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    // An answer may be split between two reads and the parser keeps no state, so everything
    // received is parsed anew each time.
    if (terminal_probe_parse(bytes.data(), bytes.size()).attributes_arrived) break;
  }
  return bytes;
}

}  // namespace

// A protocol asked for by name falls back to blocks, not to the other protocol: sixel with 16
// registers gives blocks even where kitty answered OK.
TerminalGraphics graphics_for_choice(TerminalChoice choice, const TerminalAnswers& answers) {
  switch (choice) {
    case TerminalChoice::automatic:
      return terminal_graphics_choice(answers);
    case TerminalChoice::kitty:
      return answers.kitty_graphics ? TerminalGraphics::kitty : TerminalGraphics::blocks;
    case TerminalChoice::sixel:
      return answers.sixel && answers.colour_registers >= 256 ? TerminalGraphics::sixel : TerminalGraphics::blocks;
    case TerminalChoice::blocks:
      break;
  }
  return TerminalGraphics::blocks;
}

TerminalGraphicsFound detect_terminal_graphics(TerminalChoice choice, std::string& typed, std::string& why) {
  TerminalGraphicsFound found;
  if (choice == TerminalChoice::blocks) return found;
  const char* term = std::getenv("TERM");
  const bool by_name = choice != TerminalChoice::automatic;
  if (!terminal_may_probe(term)) {
    if (by_name) why = "TERM is " + (term == nullptr || *term == 0 ? std::string("unset") : shown_text(term));
    return found;
  }
  // The answers come in as keys do: on standard input, or on /dev/tty where the name came down a pipe.
  const int terminal = host_keys_descriptor();
  if (isatty(terminal) != 1) {
    if (by_name) why = "no terminal to read its answers from";
    return found;
  }
  found.passthrough = passthrough_from(std::getenv("TMUX"), std::getenv("STY"));
  const std::string query = terminal_probe_query();
  std::string out;
  passthrough_wrap(found.passthrough, query.data(), query.size(), out);
  if (!host_terminal_write(out.data(), out.size())) return found;
  const std::string bytes = read_answers(terminal);
  found.answers = terminal_probe_parse(bytes.data(), bytes.size());
  typed.append(found.answers.typed, static_cast<size_t>(found.answers.typed_count));
  // Input read after the last answer follows the earlier keys, in order: with 43 bytes read and
  // answer_bytes 40, the last 3 are added. Without the primary attributes answer_bytes is still 0,
  // and the answers themselves would be taken for keys.
  if (found.answers.attributes_arrived) typed.append(bytes, found.answers.answer_bytes, std::string::npos);
  found.graphics = graphics_for_choice(choice, found.answers);
  if (by_name && found.graphics == TerminalGraphics::blocks) {
    if (!found.answers.attributes_arrived) {
      why = std::string("the terminal did not answer") + (found.passthrough == Passthrough::tmux ? " (is tmux's allow-passthrough on?)" : "");
    } else {
      why = std::string("the terminal does not answer for ") + protocol_name(choice) +
            (choice == TerminalChoice::sixel && found.answers.sixel ? " with 256 colour registers" : " pictures");
    }
  }
  return found;
}
