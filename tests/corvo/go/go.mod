module corvo/go

go 1.18

require quarvel.dev/go v0.0.0
