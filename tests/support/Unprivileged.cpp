/*
 * Runs a check in a forked child and carries its bool back as the exit code, 0 meaning true.
 */
#include "support/Unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

bool RunUnprivileged(const std::function<bool()>& fn)
{
    pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The group goes first: after setuid the child may no longer change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
