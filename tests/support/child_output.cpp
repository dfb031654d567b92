/*
 * Drains both pipes in one poll loop, appending each to its own string until end of file or a read
 * error closes it, and only then waits for the child and turns its wait status into the result.
 */
#include "tests/support/child_output.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

ChildOutput collectChildOutput(pid_t child, int out, int err) {
    ChildOutput run;
    std::array<pollfd, 2> pipes = {pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}};
    std::array<std::string*, 2> texts = {&run.out, &run.err};
    for (int open = 2; open > 0;) {
        if (::poll(pipes.data(), pipes.size(), -1) < 0) break;
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(pipes[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(pipes[i].fd);
                // poll skips a negative descriptor, so the slot keeps its place beside texts and
                // the loop waits on the other pipe alone.
                pipes[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& pipe : pipes)
        if (pipe.fd >= 0) ::close(pipe.fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
