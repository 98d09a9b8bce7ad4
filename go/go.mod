module quarvel/go

go 1.18
