// An in-process stand-in for the Corvo C++ library: exactly the names that
// generated service code uses, with unary calls carried from a stub through
// an InProcessChannel to a service object in the same process, as bytes.
// Streaming calls and server-side asynchronous requests compile but are not
// carried: they finish with UNIMPLEMENTED.

#ifndef QUARVEL_TESTS_CORVO_IN_PROCESS_H_
#define QUARVEL_TESTS_CORVO_IN_PROCESS_H_

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Lets generated client stubs and service classes talk to each other without a network. A unary
// call starts in BlockingUnaryCall, which turns the request into bytes and hands them to the
// channel; the channel looks up the method by name in the Service, and its handler rebuilds the
// request, runs the service function and returns the reply as bytes. A Status travels back along
// the same path, and a reply is only filled in when it is OK. Methods have to be added to a
// Service before they can be marked or called, and the Service has to outlive the channel and
// handlers that point to it.
#define CORVO_FINAL final
#define CORVO_OVERRIDE override

namespace corvo {

// What travels between client and server: one message's bytes.
typedef std::vector<uint8_t> Bytes;

enum class StatusCode {
  OK = 0,
  INVALID_ARGUMENT = 3,
  NOT_FOUND = 5,
  UNIMPLEMENTED = 12,
};

// A default Status means success, so code that reports a failure has to set a code explicitly.
class Status {
 public:
  Status() : code_(StatusCode::OK) {}
  Status(StatusCode code, const std::string &message)
      : code_(code), message_(message) {}
  bool ok() const { return code_ == StatusCode::OK; }
  StatusCode error_code() const { return code_; }
  const std::string &error_message() const { return message_; }

 private:
  StatusCode code_;
  std::string message_;
};

// The contexts and queues are empty: generated code can create and pass them, but they carry no
// deadline, metadata or events.
class ClientContext {};
class ServerContext {};
class CompletionQueue {};
class ServerCompletionQueue : public CompletionQueue {};
class StubOptions {};
class Channel;
class RpcService;
// Declared ahead because RpcMethod names it in its constructor, while ChannelInterface in turn
// takes an RpcMethod.
class ChannelInterface;

class RpcMethod {
 public:
  enum RpcType {
    NORMAL_RPC,
    CLIENT_STREAMING,
    SERVER_STREAMING,
    BIDI_STREAMING
  };
  // The channel argument is accepted and ignored. The name is kept as a pointer, not copied, so it
  // has to outlive this object; a string literal does.
  RpcMethod(const char *name, RpcType type,
            const std::shared_ptr<ChannelInterface> &)
      : name_(name), type_(type) {}
  const char *name() const { return name_; }
  RpcType method_type() const { return type_; }

 private:
  const char *name_;
  RpcType type_;
};

class ChannelInterface {
 public:
  virtual ~ChannelInterface() {}
  // Carries one unary call.
  virtual Status CallUnary(const RpcMethod &method, ClientContext *context,
                           const Bytes &request, Bytes *response) = 0;
};

// Copies the size() bytes starting at data(), so the result stays valid after the message is gone.
// An empty message gives an empty vector.
template <class M>
Bytes ToBytes(const M &message) {
  return Bytes(message.data(), message.data() + message.size());
}

// On failure the caller's response is left untouched. On success it is built from a local buffer
// that ends with this function, so Resp has to take its own copy of the bytes.
template <class Req, class Resp>
Status BlockingUnaryCall(ChannelInterface *channel, const RpcMethod &method,
                         ClientContext *context, const Req &request,
                         Resp *response) {
  Bytes answer;
  Status status =
      channel->CallUnary(method, context, ToBytes(request), &answer);
  if (status.ok()) *response = Resp(answer.data(), answer.size());
  return status;
}

inline Status NotCarried() {
  return Status(StatusCode::UNIMPLEMENTED, "not carried in process");
}

// ---- Client side ----

template <class R>
class ClientAsyncResponseReaderInterface {
 public:
  virtual ~ClientAsyncResponseReaderInterface() {}
  virtual void Finish(R *msg, Status *status, void *tag) = 0;
};

// Makes the call at once; Finish hands over its outcome.
template <class R>
class ClientAsyncResponseReader final
    : public ClientAsyncResponseReaderInterface<R> {
 public:
  // The call has finished by the time the constructor returns. The completion queue is ignored and
  // receives no event.
  template <class W>
  ClientAsyncResponseReader(ChannelInterface *channel, CompletionQueue *,
                            const RpcMethod &method, ClientContext *context,
                            const W &request)
      : status_(BlockingUnaryCall(channel, method, context, request, &reply_)) {
  }
  // Copies the stored outcome, so calling it again gives the same answer. After a failed call msg
  // is overwritten with a default-constructed reply. The tag is not used.
  void Finish(R *msg, Status *status, void *) override {
    *msg = reply_;
    *status = status_;
  }

 private:
  // Has to stay declared before status_: members are initialized in declaration order, and the
  // initializer of status_ makes the call that writes into this reply.
  R reply_;
  Status status_;
};

template <class W>
class ClientWriterInterface {
 public:
  virtual ~ClientWriterInterface() {}
  virtual bool Write(const W &msg) = 0;
  virtual Status Finish() = 0;
};

// Refuses the first Write, and Finish then gives the reason. The response pointer passed to the
// constructor is dropped, so the caller's object is not changed.
template <class W>
class ClientWriter final : public ClientWriterInterface<W> {
 public:
  template <class R>
  ClientWriter(ChannelInterface *, const RpcMethod &, ClientContext *, R *) {}
  bool Write(const W &) override { return false; }
  Status Finish() override { return NotCarried(); }
};

// The asynchronous stream interfaces offer nothing but a virtual destructor, enough for stubs to
// return them and for callers to delete them through the base.
template <class W>
class ClientAsyncWriterInterface {
 public:
  virtual ~ClientAsyncWriterInterface() {}
};

template <class W>
class ClientAsyncWriter final : public ClientAsyncWriterInterface<W> {
 public:
  // Ignores its arguments: no call is started and the tag is not put on the queue, so waiting for
  // it would not end.
  template <class R>
  ClientAsyncWriter(ChannelInterface *, CompletionQueue *, const RpcMethod &,
                    ClientContext *, R *, void *) {}
};

template <class R>
class ClientReaderInterface {
 public:
  virtual ~ClientReaderInterface() {}
  virtual bool Read(R *msg) = 0;
  virtual Status Finish() = 0;
};

template <class R>
class ClientReader final : public ClientReaderInterface<R> {
 public:
  template <class W>
  ClientReader(ChannelInterface *, const RpcMethod &, ClientContext *,
               const W &) {}
  // Leaves msg unchanged and reports the end of the stream at once, so a loop that reads until
  // false runs zero times.
  bool Read(R *) override { return false; }
  Status Finish() override { return NotCarried(); }
};

template <class R>
class ClientAsyncReaderInterface {
 public:
  virtual ~ClientAsyncReaderInterface() {}
};

template <class R>
class ClientAsyncReader final : public ClientAsyncReaderInterface<R> {
 public:
  template <class W>
  ClientAsyncReader(ChannelInterface *, CompletionQueue *, const RpcMethod &,
                    ClientContext *, const W &, void *) {}
};

template <class W, class R>
class ClientReaderWriterInterface {
 public:
  virtual ~ClientReaderWriterInterface() {}
  virtual bool Write(const W &msg) = 0;
  virtual bool Read(R *msg) = 0;
  virtual Status Finish() = 0;
};

// Both directions are closed from the start; only Finish tells the caller that the stream was not
// carried.
template <class W, class R>
class ClientReaderWriter final : public ClientReaderWriterInterface<W, R> {
 public:
  ClientReaderWriter(ChannelInterface *, const RpcMethod &, ClientContext *) {}
  bool Write(const W &) override { return false; }
  bool Read(R *) override { return false; }
  Status Finish() override { return NotCarried(); }
};

template <class W, class R>
class ClientAsyncReaderWriterInterface {
 public:
  virtual ~ClientAsyncReaderWriterInterface() {}
};

template <class W, class R>
class ClientAsyncReaderWriter final
    : public ClientAsyncReaderWriterInterface<W, R> {
 public:
  ClientAsyncReaderWriter(ChannelInterface *, CompletionQueue *,
                          const RpcMethod &, ClientContext *, void *) {}
};

// ---- Server side ----

template <class R>
class ServerReader {};
// The server stream types are empty because they only appear as pointers in handler and service
// signatures; no handler here creates one.
template <class W>
class ServerWriter {};
// The written type comes first, so a method that takes Req and answers Resp uses
// ServerReaderWriter<Resp, Req>.
template <class W, class R>
class ServerReaderWriter {};
template <class W>
class ServerAsyncResponseWriter {};
template <class W, class R>
class ServerAsyncReader {};
template <class W>
class ServerAsyncWriter {};
template <class W, class R>
class ServerAsyncReaderWriter {};

class MethodHandler {
 public:
  virtual ~MethodHandler() {}
  // The default answer for handlers that do not override it, which here are the streaming ones.
  virtual Status RunUnary(ServerContext *, const Bytes &, Bytes *) {
    return NotCarried();
  }
};

template <class ServiceType, class Req, class Resp>
class RpcMethodHandler final : public MethodHandler {
 public:
  // The service pointer is the first parameter, so a pointer to a member function of the service
  // can be stored here directly.
  typedef std::function<Status(ServiceType *, ServerContext *, const Req *,
                               Resp *)>
      Func;
  RpcMethodHandler(Func func, ServiceType *service)
      : func_(std::move(func)), service_(service) {}
  Status RunUnary(ServerContext *context, const Bytes &request,
                  Bytes *response) override {
    // The request and reply live only for this call, so the service function must not keep
    // pointers to them.
    Req req(request.data(), request.size());
    Resp resp;
    Status status = func_(service_, context, &req, &resp);
    // A failed call leaves the response bytes alone; the service's own code and message go back to
    // the caller unchanged.
    if (status.ok()) *response = ToBytes(resp);
    return status;
  }

 private:
  Func func_;
  // Not owned. It is normally the Service that holds this handler, so both end together.
  ServiceType *service_;
};

// The streaming handlers keep what they are given and run nothing.
template <class ServiceType, class Req, class Resp>
class ClientStreamingHandler final : public MethodHandler {
 public:
  typedef std::function<Status(ServiceType *, ServerContext *,
                               ServerReader<Req> *, Resp *)>
      Func;
  // Only the function is stored, the service pointer is not. A unary call that reached this
  // handler would get the answer of MethodHandler::RunUnary.
  ClientStreamingHandler(Func func, ServiceType *) : func_(std::move(func)) {}

 private:
  Func func_;
};

template <class ServiceType, class Req, class Resp>
class ServerStreamingHandler final : public MethodHandler {
 public:
  typedef std::function<Status(ServiceType *, ServerContext *, const Req *,
                               ServerWriter<Resp> *)>
      Func;
  ServerStreamingHandler(Func func, ServiceType *) : func_(std::move(func)) {}

 private:
  Func func_;
};

template <class ServiceType, class Req, class Resp>
class BidiStreamingHandler final : public MethodHandler {
 public:
  // The reply type comes before the request type in the stream, the reverse of this class's own
  // template order.
  typedef std::function<Status(ServiceType *, ServerContext *,
                               ServerReaderWriter<Resp, Req> *)>
      Func;
  BidiStreamingHandler(Func func, ServiceType *) : func_(std::move(func)) {}

 private:
  Func func_;
};

class RpcServiceMethod {
 public:
  // Takes ownership of the handler, which therefore has to come from new and must not be deleted
  // elsewhere. Unlike in RpcMethod, the name is copied.
  RpcServiceMethod(const char *name, RpcMethod::RpcType type,
                   MethodHandler *handler)
      : name_(name), type_(type), handler_(handler) {}
  const std::string &name() const { return name_; }
  RpcMethod::RpcType method_type() const { return type_; }
  MethodHandler *handler() const { return handler_.get(); }

 private:
  std::string name_;
  RpcMethod::RpcType type_;
  std::unique_ptr<MethodHandler> handler_;
};

class Service {
 public:
  enum MethodApi { kSync, kAsync, kGeneric };

  Service() {}
  // Handlers hold a raw pointer to their service, so those in a copy would still call into the
  // original object.
  Service(const Service &) = delete;
  Service &operator=(const Service &) = delete;
  virtual ~Service() {}

  // The method registered under a full name ("/package.Service/Method").
  const RpcServiceMethod *FindMethod(const std::string &name) const {
    // Names are compared exactly, including the leading slash. If a name was added twice, the
    // first one is found; an unknown name gives null.
    for (const auto &method : methods_) {
      if (method->name() == name) return method.get();
    }
    return nullptr;
  }
  // The index is not checked and has to be below the number of methods added.
  MethodApi api(size_t index) const { return apis_[index]; }

 protected:
  // Takes ownership of the method. Both vectors grow together, so a method's index is its position
  // in the order of the AddMethod calls: the third one added has index 2.
  void AddMethod(RpcServiceMethod *method) {
    methods_.emplace_back(method);
    apis_.push_back(kSync);
  }
  // Needs the index of a method already added. It changes only the recorded kind; the handler
  // stays in place, and InProcessChannel does not look at this mark.
  void MarkMethodAsync(int index) {
    apis_[static_cast<size_t>(index)] = kAsync;
  }
  void MarkMethodGeneric(int index) {
    apis_[static_cast<size_t>(index)] = kGeneric;
  }

  // The asynchronous requests compile for any matching types and do nothing: the message is not
  // filled in, and no queue receives the tag.
  template <class Message, class Writer>
  void RequestAsyncUnary(int, ServerContext *, Message *, Writer *,
                         CompletionQueue *, ServerCompletionQueue *, void *) {}
  template <class Reader>
  void RequestAsyncClientStreaming(int, ServerContext *, Reader *,
                                   CompletionQueue *, ServerCompletionQueue *,
                                   void *) {}
  template <class Message, class Writer>
  void RequestAsyncServerStreaming(int, ServerContext *, Message *, Writer *,
                                   CompletionQueue *, ServerCompletionQueue *,
                                   void *) {}
  template <class Stream>
  void RequestAsyncBidiStreaming(int, ServerContext *, Stream *,
                                 CompletionQueue *, ServerCompletionQueue *,
                                 void *) {}

 private:
  // Entry i here and entry i of apis_ describe the same method.
  std::vector<std::unique_ptr<RpcServiceMethod>> methods_;
  std::vector<MethodApi> apis_;
};

// Hands every unary call to a service in this process. Calls that name no
// method of the service, or a streaming one, fail as a server would.
class InProcessChannel final : public ChannelInterface {
 public:
  // Keeps a plain pointer, so the service must outlive the channel.
  explicit InProcessChannel(Service *service) : service_(service) {}
  Status CallUnary(const RpcMethod &method, ClientContext *,
                   const Bytes &request, Bytes *response) override {
    // The lookup happens on every call, so methods added after the channel was created are found
    // as well.
    const RpcServiceMethod *target = service_->FindMethod(method.name());
    // The requested name goes into the message, so a mismatch between stub and service shows up in
    // the status, for example "no method /p.S/M".
    if (!target) {
      return Status(StatusCode::UNIMPLEMENTED,
                    std::string("no method ") + method.name());
    }
    // The type registered by the service decides, not the one the caller's RpcMethod claims.
    if (target->method_type() != RpcMethod::NORMAL_RPC) return NotCarried();
    // Each call gets a fresh context that ends when the call returns.
    ServerContext context;
    // Runs on the caller's thread, so the caller waits until the service function is done, and a
    // service calling back through the channel simply nests.
    return target->handler()->RunUnary(&context, request, response);
  }

 private:
  Service *service_;
};

}  // namespace corvo

#endif  // QUARVEL_TESTS_CORVO_IN_PROCESS_H_
