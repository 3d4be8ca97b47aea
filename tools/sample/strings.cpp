// STRING.DAT: the source's prompt table with real-looking prompts.
#include "sample.h"

namespace sample {

void WriteStringTable(const Layout& l) {
  static const char* const kPrompts[] = {
      "\x03" "4[\x03" "5Anon\x03" "4]",
      "\x03" "3Enter your name: ",
      "\x03" "3Password: ",
      "\x03" "5Press any key to continue...",
      "\x03" "4Read your mail now? ",
      "\x03" "3Message area: ",
      "\x03" "5Subject: ",
      "\x03" "4To: ",
      "\x03" "3Save this message? ",
      "\x03" "5Abort, Continue, Save? ",
      "\x03" "4File area: ",
      "\x03" "3Download which file? ",
      "\x03" "5Upload description: ",
      "\x03" "4Time left: ",
      "\x03" "3Logoff now? ",
      "\x03" "5Chat with the sysop? ",
  };
  Bytes table(3263, 0);
  // Slots lie back to back in three runs separated by two single bytes.
  std::size_t k = 0;
  auto slot = [&](std::size_t off) {
    SetStr(table, off, kPrompts[k++ % (sizeof kPrompts / sizeof *kPrompts)]);
  };
  for (std::size_t i = 0; i < 4; ++i) slot(81 * i);
  table[324] = '\x0E';
  for (std::size_t i = 0; i < 12; ++i) slot(325 + 81 * i);
  table[1297] = '\x2A';
  for (std::size_t i = 0; i < 24; ++i) slot(1298 + 81 * i);
  // One prompt longer than a slot holds, as old editors could leave it.
  table[2999] = 90;
  for (std::size_t i = 0; i < 80; ++i) table[3000 + i] = std::uint8_t('a' + i % 26);
  WriteFile(l.srcData + "/STRING.DAT", table);
}

}  // namespace sample
