// zrrender run as a program.
