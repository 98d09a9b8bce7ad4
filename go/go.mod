module quarvel.dev/go

go 1.18
