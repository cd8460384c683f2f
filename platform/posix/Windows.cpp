// Windows with titles as Unix-domain stream sockets in the session folder, named by the
// title's UTF-8 bytes made file-name safe. A message is one request (message, wParam, lParam)
// answered by the owner's handler result, so sending waits until it has been handled, or
// until its time-out; meanwhile the sending thread answers what is sent to its own windows.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/Internal.h"

namespace platform {
namespace posix {

namespace {

// Messages below this are the system's own; as on Windows, only those from here up reach
// the handler.
const uint32_t kFirstUserMessage = 0x0400;
// How long a pump waits for a connected sender to write its request.
const int kRequestTimeoutMs = 1000;

struct Request {
  uint32_t message;
  uint32_t reserved;
  uint64_t wParam;
  int64_t lParam;
};

// What FindWindowByTitle hands out: the socket's path.
struct WindowRecord {
  std::string path;
};

// A MessageWindow of this process, so that sending to it from its own thread calls the
// handler directly, as Windows does, instead of waiting on a pump that cannot run.
struct LocalWindow {
  MessageWindow::Handler handler;
  void *context;
  std::thread::id owner;
  int listener;  // the window's listening socket
};

struct WindowTable {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<WindowRecord>> found;  // by path, reused per title
  std::map<std::string, LocalWindow> local;                    // by path
};

// Built in place on first use and never destroyed, so that windows destroyed during exit
// still find it; it takes no heap block of its own that an unloaded module would leave behind.
WindowTable &Table() {
  alignas(WindowTable) static unsigned char storage[sizeof(WindowTable)];
  static WindowTable *table = new (storage) WindowTable;
  return *table;
}

// Gives the table's records back to the heap when this module unloads or the process ends;
// the table stays usable, empty, for any call made after that.
struct WindowsRelease {
  ~WindowsRelease() {
    WindowTable &table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.found.clear();
    table.local.clear();
  }
} windowsRelease;

// The socket path of a title, shortened to fit a socket address; empty when even the
// session folder does not leave room (last error set).
std::string SocketPath(const wchar_t *title) {
  std::string folder = SessionFolderPath(SessionName());
  if (folder.empty())
    return std::string();
  const size_t kShortestName = 24;
  size_t limit = sizeof(sockaddr_un::sun_path) - 1;
  if (folder.size() + 1 + kShortestName > limit) {
    SetLastError(kErrorFilenameTooLong);
    return std::string();
  }
  return folder + "/" + SafeName(Utf8FromWide(title), limit - folder.size() - 1);
}

sockaddr_un AddressOf(const std::string &path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  return address;
}

// A socket connected to the window at path; -1 when none, with errno in *error. Without
// wait, an owner whose queue of connections is full fails at once with EAGAIN.
int Connect(const std::string &path, bool wait, int *error) {
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0));
  if (!fd.valid()) {
    *error = errno;
    return -1;
  }
  sockaddr_un address = AddressOf(path);
  int result;
  do {
    result = connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    *error = errno;
    return -1;
  }
  return fd.Release();
}

}  // namespace

bool Listening(const std::string &path) {
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid())
    return false;
  sockaddr_un address = AddressOf(path);
  int result;
  do {
    result = connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address));
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EAGAIN;
}

namespace {

bool WriteAll(int fd, const void *data, size_t size) {
  const char *bytes = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t written = send(fd, bytes, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Reads size bytes within timeoutMs in all; timeoutMs < 0 waits as long as it takes.
bool ReadAll(int fd, void *data, size_t size, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char *bytes = static_cast<char *>(data);
  while (size > 0) {
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd waiting = {fd, POLLIN, 0};
    int ready = poll(&waiting, 1, wait);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    ssize_t got = recv(fd, bytes, size, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (got <= 0)
      return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

intptr_t CallHandler(MessageWindow::Handler handler, void *context, const Request &request) {
  if (!handler || request.message < kFirstUserMessage)
    return 0;
  return handler(context, request.message, static_cast<uintptr_t>(request.wParam),
                 static_cast<intptr_t>(request.lParam));
}

// Reads one request from connection and writes back the handler's answer; a bare probe is
// ignored. Returns whether a user message was handled.
bool ServeConnection(int connection, MessageWindow::Handler handler, void *context) {
  Request request;
  if (!ReadAll(connection, &request, sizeof(request), kRequestTimeoutMs))
    return false;
  int64_t reply = CallHandler(handler, context, request);
  WriteAll(connection, &reply, sizeof(reply));
  return request.message >= kFirstUserMessage;
}

// The windows that the calling thread owns.
std::vector<LocalWindow> OwnWindows() {
  WindowTable &table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  std::vector<LocalWindow> own;
  for (const auto &entry : table.local) {
    if (entry.second.owner == std::this_thread::get_id())
      own.push_back(entry.second);
  }
  return own;
}

// Milliseconds left until deadline for poll, never negative; -1 (for ever) when timeoutMs is.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline, int timeoutMs) {
  if (timeoutMs < 0)
    return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits within timeoutMs (< 0: as long as it takes) for the answer on connection. Requests
// sent meanwhile to the calling thread's own windows are answered, one at a time, as a
// thread waiting in SendMessageW handles the messages sent to its windows.
bool AwaitAnswer(int connection, int64_t *answer, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    std::vector<LocalWindow> own = OwnWindows();
    std::vector<pollfd> waiting(1, pollfd{connection, POLLIN, 0});
    for (const LocalWindow &window : own)
      waiting.push_back(pollfd{window.listener, POLLIN, 0});
    int ready = poll(waiting.data(), waiting.size(), MillisecondsLeft(deadline, timeoutMs));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    if (waiting[0].revents != 0)
      return ReadAll(connection, answer, sizeof(*answer), MillisecondsLeft(deadline, timeoutMs));
    // One request, then the windows are looked up again: its handler may have destroyed one.
    for (size_t i = 1; i < waiting.size(); ++i) {
      if ((waiting[i].revents & POLLIN) == 0)
        continue;
      Fd incoming(accept4(own[i - 1].listener, nullptr, nullptr, SOCK_CLOEXEC));
      if (incoming.valid())
        ServeConnection(incoming.get(), own[i - 1].handler, own[i - 1].context);
      break;
    }
  }
}

// The window of this process that path names, if any.
LocalWindow FindLocal(const std::string &path) {
  WindowTable &table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  auto it = table.local.find(path);
  return it != table.local.end() ? it->second : LocalWindow{};
}

// Delivers request to the window and reads its answer into *reply. timeoutMs < 0 waits as
// long as it takes; otherwise an owner whose queue is full (it has not pumped for many
// requests) fails at once, and one that does not answer in time fails then, both with
// kErrorTimeout. A request that timed out stays queued: the owner still handles it later.
bool Deliver(Window window, const Request &request, int timeoutMs, intptr_t *reply) {
  WindowRecord *record = static_cast<WindowRecord *>(window);
  if (!record) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  LocalWindow local = FindLocal(record->path);
  if (local.owner == std::this_thread::get_id()) {
    *reply = CallHandler(local.handler, local.context, request);
    return true;
  }
  int error = 0;
  Fd connection(Connect(record->path, timeoutMs < 0, &error));
  if (!connection.valid()) {
    SetLastError(error == EAGAIN ? uint32_t{kErrorTimeout} : uint32_t{kErrorInvalidWindowHandle});
    return false;
  }
  int64_t answer = 0;
  if (!WriteAll(connection.get(), &request, sizeof(request))) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  if (!AwaitAnswer(connection.get(), &answer, timeoutMs)) {
    // Readable yet unread: the owner closed the connection, so the window is gone.
    pollfd closed = {connection.get(), POLLIN, 0};
    bool gone = poll(&closed, 1, 0) > 0;
    SetLastError(gone ? uint32_t{kErrorInvalidWindowHandle} : uint32_t{kErrorTimeout});
    return false;
  }
  *reply = static_cast<intptr_t>(answer);
  return true;
}

}  // namespace

Window FindWindowByTitle(const wchar_t *title) {
  std::string path = SocketPath(title);
  if (path.empty())
    return nullptr;
  if (!Listening(path))
    return nullptr;
  WindowTable &table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  auto record = table.found.find(path);
  if (record == table.found.end())
    record = table.found.emplace(path, std::make_unique<WindowRecord>(WindowRecord{path})).first;
  return record->second.get();
}

intptr_t SendMessageTo(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Request request = {message, 0, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
  intptr_t reply = 0;
  return Deliver(window, request, -1, &reply) ? reply : 0;
}

bool SendMessageWithTimeout(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                            uint32_t timeoutMs, intptr_t *result) {
  Request request = {message, 0, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
  // poll takes a signed count of milliseconds.
  int bound = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
  intptr_t reply = 0;
  bool answered = Deliver(window, request, bound, &reply);
  if (result)
    *result = answered ? reply : 0;
  return answered;
}

}  // namespace posix

struct MessageWindow::Impl {
  posix::Fd listener;
  std::string session;  // the session the window was made in
  std::string path;
  ino_t inode = 0;  // of the socket file we bound, so that we never remove another's
  dev_t device = 0;
  Handler handler = nullptr;
  void *context = nullptr;

  // Answers one connection; returns whether a user message was handled.
  bool Serve(int connection) { return posix::ServeConnection(connection, handler, context); }
};

MessageWindow::MessageWindow() : impl_(nullptr) {}

MessageWindow::~MessageWindow() {
  Destroy();
}

bool MessageWindow::Create(const wchar_t *title, Handler handler, void *context) {
  if (impl_) {
    posix::SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::unique_ptr<Impl> impl(new Impl);
  impl->session = posix::SessionName();
  impl->path = posix::SocketPath(title);
  if (impl->path.empty())
    return false;
  impl->handler = handler;
  impl->context = context;
  // Taken before the socket is made: it makes the session folder, which stays while the lock
  // is held, and the socket then keeps it.
  posix::SessionLock lock(impl->session);
  if (!lock.ok())
    return false;
  // One live window per title here (Windows would allow several); a file nobody listens on
  // was left by a process that ended without destroying its window.
  if (posix::Listening(impl->path)) {
    posix::SetLastError(kErrorAlreadyExists);
    return false;
  }
  unlink(impl->path.c_str());
  impl->listener.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address = posix::AddressOf(impl->path);
  struct stat info;
  if (!impl->listener.valid() ||
      bind(impl->listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    posix::SetLastErrorFromErrno();
    return false;
  }
  if (listen(impl->listener.get(), 64) != 0 || stat(impl->path.c_str(), &info) != 0) {
    posix::SetLastErrorFromErrno();
    unlink(impl->path.c_str());
    return false;
  }
  impl->inode = info.st_ino;
  impl->device = info.st_dev;
  {
    posix::WindowTable &table = posix::Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.local.emplace(
        impl->path, posix::LocalWindow{handler, context, std::this_thread::get_id(), impl->listener.get()});
  }
  impl_ = impl.release();
  return true;
}

int MessageWindow::PumpMessages(int timeoutMs) {
  if (!impl_)
    return 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  int handled = 0;
  while (true) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting = {impl_->listener.get(), POLLIN, 0};
    int ready = poll(&waiting, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return handled;
    posix::Fd connection(accept4(impl_->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.valid() && impl_->Serve(connection.get()))
      ++handled;
  }
}

void MessageWindow::Destroy() {
  if (!impl_)
    return;
  {
    posix::WindowTable &table = posix::Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.local.erase(impl_->path);
  }
  {
    posix::SessionLock lock(impl_->session);
    struct stat info;
    if (stat(impl_->path.c_str(), &info) == 0 && info.st_ino == impl_->inode && info.st_dev == impl_->device)
      unlink(impl_->path.c_str());
  }
  delete impl_;
  impl_ = nullptr;
}

}  // namespace platform
