#pragma once

namespace mirtavel {

// Called where a program takes a password into memory (a job's archive
// password, the SMTP password, a password typed for a restore): from then on
// the process is not dumpable, so no core dump and no other process of the
// user (ptrace, /proc/PID/mem) can read the password. The mark stays for the
// rest of the process: freed memory may still hold the text. Returns false
// when the system refused.
bool keepSecretsOutOfDumps();

// Whether the process may still be dumped.
bool processIsDumpable();

} // namespace mirtavel
