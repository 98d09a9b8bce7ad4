// Generated C++ service code end to end, built by tests/corvo_test.cpp with
// the generated files of corvo_services.qvs and corvo_plain.qvs on the
// include path: a stub calls unary methods through the in-process channel
// on servers derived from the generated services. Prints one "ok" line per
// check; a failed check prints what it saw and exits non-zero.

#include <cstdio>
#include <string>

#include "corvo_plain.corvo.qv.cc"
#include "corvo_services.corvo.qv.cc"

namespace {

using Sky::Relay::Courier;
using Sky::Relay::Note;
using Sky::Relay::Receipt;

int failures = 0;

void Check(bool ok, const std::string &what) {
  std::printf("%s %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) failures++;
}

quarvel::BufferRef<Note> MakeNote(const std::string &text, int priority) {
  quarvel::QuarvelBuilder builder;
  builder.Finish(
      Sky::Relay::CreateNote(builder, builder.CreateString(text), priority));
  return quarvel::BufferRef<Note>(builder);
}

// Answers Send with a receipt that echoes the note; Odd keeps the
// generated default.
class CourierServer final : public Courier::Service {
 public:
  corvo::Status Send(corvo::ServerContext *,
                     const quarvel::BufferRef<Note> *request,
                     quarvel::BufferRef<Receipt> *response) override {
    if (!request->Verify()) {
      return corvo::Status(corvo::StatusCode::INVALID_ARGUMENT, "bad note");
    }
    const Note *note = request->GetRoot();
    quarvel::QuarvelBuilder builder;
    auto echo = builder.CreateString(note->text()->str() + "!");
    builder.Finish(Sky::Relay::CreateReceipt(
        builder, static_cast<uint64_t>(note->priority()) * 10, echo));
    *response = quarvel::BufferRef<Receipt>(builder);
    return corvo::Status();
  }
};

class LookupServer final : public Lookup::Service {
 public:
  corvo::Status Find(corvo::ServerContext *,
                     const quarvel::BufferRef<Query> *request,
                     quarvel::BufferRef<Answer> *response) override {
    quarvel::QuarvelBuilder builder;
    int hits = request->Verify()
                   ? static_cast<int>(request->GetRoot()->term()->size())
                   : -1;
    builder.Finish(CreateAnswer(builder, hits));
    *response = quarvel::BufferRef<Answer>(builder);
    return corvo::Status();
  }
};

void CheckUnaryCall() {
  CourierServer server;
  std::shared_ptr<corvo::ChannelInterface> channel(
      new corvo::InProcessChannel(&server));
  auto stub = Courier::NewStub(channel);
  corvo::ClientContext context;
  quarvel::BufferRef<Receipt> receipt;
  corvo::Status status = stub->Send(&context, MakeNote("hello", 7), &receipt);
  Check(status.ok(), "unary call status " + status.error_message());
  Check(receipt.Verify(), "response verifies");
  if (!receipt.Verify()) return;
  Check(receipt.GetRoot()->id() == 70, "response id");
  Check(receipt.GetRoot()->echo()->str() == "hello!", "response echo");
}

// The asynchronous stub path and a method the server left alone.
void CheckAsyncAndDefault() {
  CourierServer server;
  std::shared_ptr<corvo::ChannelInterface> channel(
      new corvo::InProcessChannel(&server));
  auto stub = Courier::NewStub(channel);
  corvo::ClientContext context;
  corvo::CompletionQueue cq;
  auto reader = stub->AsyncSend(&context, MakeNote("later", 2), &cq);
  quarvel::BufferRef<Receipt> receipt;
  corvo::Status status;
  reader->Finish(&receipt, &status, nullptr);
  Check(status.ok() && receipt.Verify() && receipt.GetRoot()->id() == 20,
        "asynchronous unary call");
  status = stub->Odd(&context, MakeNote("x", 1), &receipt);
  Check(status.error_code() == corvo::StatusCode::UNIMPLEMENTED,
        "default method answers unimplemented");
}

void CheckServiceWithoutNamespace() {
  LookupServer server;
  std::shared_ptr<corvo::ChannelInterface> channel(
      new corvo::InProcessChannel(&server));
  auto stub = Lookup::NewStub(channel);
  quarvel::QuarvelBuilder builder;
  builder.Finish(CreateQuery(builder, builder.CreateString("quarvel")));
  corvo::ClientContext context;
  quarvel::BufferRef<Answer> answer;
  corvo::Status status =
      stub->Find(&context, quarvel::BufferRef<Query>(builder), &answer);
  Check(status.ok() && answer.Verify() && answer.GetRoot()->hits() == 7,
        "call without namespace");
}

// The asynchronous and generic server classes take over their methods.
void CheckServerClasses() {
  Courier::AsyncService async;
  Check(async.api(0) == corvo::Service::kAsync &&
            async.api(4) == corvo::Service::kAsync,
        "async service marks every method");
  Courier::WithGenericMethod_Chat<Courier::Service> generic;
  Check(generic.api(3) == corvo::Service::kGeneric &&
            generic.api(0) == corvo::Service::kSync,
        "generic method marks one method");
  Check(async.FindMethod("/Sky.Relay.tracker/ping") == nullptr &&
            async.FindMethod("/Sky.Relay.Courier/Chat") != nullptr,
        "method names");
}

}  // namespace

int main() {
  CheckUnaryCall();
  CheckAsyncAndDefault();
  CheckServiceWithoutNamespace();
  CheckServerClasses();
  return failures == 0 ? 0 : 1;
}
