// Cost of the playback's peer check when the player itself holds the socket, beside as many unrelated
// processes started before it (with lower ids) as the argument says: the player is searched first, so the
// cost does not grow with them.
#include "runtime/platform/Process.h"
#include "runtime/platform/Socket.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// A child that waits to be ended; it leads a group of its own when asked, and keeps what it inherited.
pid_t StartWaiting(bool ownGroup)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (ownGroup)
            ::setpgid(0, 0);
        for (;;)
            ::pause();
    }
    if (pid > 0 && ownGroup)
        ::setpgid(pid, pid);
    return pid;
}

void BM_PeerCheckBesideOtherProcesses(benchmark::State& state)
{
    Qor::Platform::TcpListener listener;
    Qor::Platform::TcpSocket client;
    if (!listener.Listen(0) || !client.Connect("127.0.0.1", listener.Port()))
    {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<pid_t> children;
    for (int64_t i = 0; i < state.range(0); ++i)
        children.push_back(StartWaiting(false));
    pid_t player = -1;
    {
        // Only the player keeps the accepted end.
        Qor::Platform::TcpSocket accepted = listener.Accept(20s);
        player = StartWaiting(true);
    }
    children.push_back(player);
    const uint64_t inode = Qor::Platform::PeerSocketInode(client.Handle());
    for (auto _ : state)
        benchmark::DoNotOptimize(Qor::Platform::GroupHoldsSocket(player, inode));
    for (const pid_t pid : children)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

BENCHMARK(BM_PeerCheckBesideOtherProcesses)->Arg(0)->Arg(256)->UseRealTime();

} // namespace
