#pragma once
// The process's limit of open files. The web pages' connections, the reader ports, the
// databases and the pictures all draw on it, and a service's default soft limit (1,024) is far
// below what the machine allows.

namespace horalog {

// Raises the soft limit to the hard one; the soft limit in force afterwards.
long RaiseOpenFileLimit();
// The soft limit in force and the files open now.
long OpenFileLimit();
int OpenFileCount();

}  // namespace horalog
