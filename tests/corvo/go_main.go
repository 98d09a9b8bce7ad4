// Generated Go service code end to end, built by tests/corvo_test.cpp in a
// module holding the Go files quarvelc writes for corvo_services.qvs: a
// client calls a unary method through the in-process connection on a
// server that implements the generated server interface. Prints one "ok"
// line per check and exits non-zero on the first failure.
package main

import (
	"context"
	"errors"
	"fmt"
	"os"

	relay "corvotest/Sky/Relay"
	corvo "corvo/go"
	quarvel "quarvel.dev/go"
)

type courierServer struct{}

// Send answers with a receipt that echoes the note.
func (courierServer) Send(ctx context.Context, in *relay.Note) (*quarvel.Builder, error) {
	b := quarvel.NewBuilder(0)
	echo := b.CreateString(string(in.Text()) + "!")
	relay.ReceiptStart(b)
	relay.ReceiptAddId(b, uint64(in.Priority())*10)
	relay.ReceiptAddEcho(b, echo)
	b.Finish(relay.ReceiptEnd(b))
	return b, nil
}

func (courierServer) Upload(relay.Courier_UploadServer) error       { return corvo.ErrUnimplemented }
func (courierServer) Watch(*relay.Note, relay.Courier_WatchServer) error { return corvo.ErrUnimplemented }
func (courierServer) Chat(relay.Courier_ChatServer) error           { return corvo.ErrUnimplemented }
func (courierServer) Odd(context.Context, *relay.Note) (*quarvel.Builder, error) {
	return nil, corvo.ErrUnimplemented
}

func note(text string, priority int32) *quarvel.Builder {
	b := quarvel.NewBuilder(0)
	t := b.CreateString(text)
	relay.NoteStart(b)
	relay.NoteAddText(b, t)
	relay.NoteAddPriority(b, priority)
	b.Finish(relay.NoteEnd(b))
	return b
}

func check(ok bool, what string) {
	if !ok {
		fmt.Println("FAILED", what)
		os.Exit(1)
	}
	fmt.Println("ok", what)
}

func main() {
	server := corvo.NewServer()
	relay.RegisterCourierServer(server, courierServer{})
	client := relay.NewCourierClient(corvo.NewInProcessConn(server))

	receipt, err := client.Send(context.Background(), note("hello", 7))
	check(err == nil, fmt.Sprint("unary call ", err))
	check(receipt.Id() == 70 && string(receipt.Echo()) == "hello!", "response")

	intercepted := 0
	server.Interceptor = func(ctx context.Context, req interface{},
		info *corvo.UnaryServerInfo, handler corvo.UnaryHandler) (interface{}, error) {
		if info.FullMethod == "/Relay.Courier/Send" {
			intercepted++
		}
		return handler(ctx, req)
	}
	receipt, err = client.Send(context.Background(), note("again", 1))
	check(err == nil && intercepted == 1 && receipt.Id() == 10, "through interceptor")

	_, err = client.Odd(context.Background(), note("x", 1))
	check(errors.Is(err, corvo.ErrUnimplemented), "server error reaches client")
}
