// Package corvo is an in-process stand-in for the Corvo Go library: exactly
// the names that generated service code uses. Unary calls go from a
// ClientConn to the services registered on a Server in the same process,
// as the bytes of Quarvel buffers: a *quarvel.Builder is sent as its
// finished bytes, and a reply is read into any generated table type.
// Streams are declared but not carried.
package corvo

import (
	"context"
	"errors"
	"fmt"
	"strings"

	quarvel "quarvel.dev/go"
)

// CallOption is accepted and ignored.
type CallOption interface{}

type UnaryServerInfo struct {
	Server     interface{}
	FullMethod string
}

type UnaryHandler func(ctx context.Context, req interface{}) (interface{}, error)

type UnaryServerInterceptor func(ctx context.Context, req interface{},
	info *UnaryServerInfo, handler UnaryHandler) (interface{}, error)

type methodHandler func(srv interface{}, ctx context.Context,
	dec func(interface{}) error, interceptor UnaryServerInterceptor) (interface{}, error)

type MethodDesc struct {
	MethodName string
	Handler    methodHandler
}

type StreamHandler func(srv interface{}, stream ServerStream) error

type StreamDesc struct {
	StreamName    string
	Handler       StreamHandler
	ServerStreams bool
	ClientStreams bool
}

type ServiceDesc struct {
	ServiceName string
	HandlerType interface{}
	Methods     []MethodDesc
	Streams     []StreamDesc
}

type ClientStream interface {
	SendMsg(m interface{}) error
	RecvMsg(m interface{}) error
	CloseSend() error
}

type ServerStream interface {
	SendMsg(m interface{}) error
	RecvMsg(m interface{}) error
}

// ErrUnimplemented is returned for a method that no registered service has.
var ErrUnimplemented = errors.New("corvo: unimplemented")

type service struct {
	desc *ServiceDesc
	impl interface{}
}

// Server holds the registered services and an optional interceptor.
type Server struct {
	services    map[string]service
	Interceptor UnaryServerInterceptor
}

func NewServer() *Server {
	return &Server{services: map[string]service{}}
}

func (s *Server) RegisterService(sd *ServiceDesc, ss interface{}) {
	s.services[sd.ServiceName] = service{sd, ss}
}

// ClientConn reaches one Server in this process.
type ClientConn struct {
	server *Server
}

func NewInProcessConn(s *Server) *ClientConn {
	return &ClientConn{server: s}
}

// table is what every generated table type implements.
type table interface {
	Init(buf []byte, i quarvel.UOffsetT)
}

func marshal(v interface{}) ([]byte, error) {
	b, ok := v.(*quarvel.Builder)
	if !ok || b == nil {
		return nil, fmt.Errorf("corvo: cannot send a %T", v)
	}
	return append([]byte(nil), b.FinishedBytes()...), nil
}

func unmarshal(data []byte, v interface{}) error {
	t, ok := v.(table)
	if !ok {
		return fmt.Errorf("corvo: cannot receive into a %T", v)
	}
	if len(data) < 4 || int(quarvel.GetUOffsetT(data)) >= len(data) {
		return errors.New("corvo: message is not a buffer")
	}
	t.Init(data, quarvel.GetUOffsetT(data))
	return nil
}

// lookup splits "/package.Service/Method" and finds the method.
func (s *Server) lookup(method string) (service, *MethodDesc, error) {
	parts := strings.Split(strings.TrimPrefix(method, "/"), "/")
	if len(parts) != 2 {
		return service{}, nil, fmt.Errorf("corvo: malformed method %q", method)
	}
	svc, ok := s.services[parts[0]]
	if !ok {
		return service{}, nil, fmt.Errorf("%w: %s", ErrUnimplemented, method)
	}
	for i := range svc.desc.Methods {
		if svc.desc.Methods[i].MethodName == parts[1] {
			return svc, &svc.desc.Methods[i], nil
		}
	}
	return service{}, nil, fmt.Errorf("%w: %s", ErrUnimplemented, method)
}

// Invoke makes one unary call: args is sent, the answer read into reply.
func Invoke(ctx context.Context, method string, args, reply interface{},
	cc *ClientConn, opts ...CallOption) error {
	svc, md, err := cc.server.lookup(method)
	if err != nil {
		return err
	}
	request, err := marshal(args)
	if err != nil {
		return err
	}
	dec := func(v interface{}) error { return unmarshal(request, v) }
	answer, err := md.Handler(svc.impl, ctx, dec, cc.server.Interceptor)
	if err != nil {
		return err
	}
	response, err := marshal(answer)
	if err != nil {
		return err
	}
	return unmarshal(response, reply)
}

// NewClientStream fails: streams are not carried in process.
func NewClientStream(ctx context.Context, desc *StreamDesc, cc *ClientConn,
	method string, opts ...CallOption) (ClientStream, error) {
	return nil, fmt.Errorf("%w: stream %s", ErrUnimplemented, method)
}
