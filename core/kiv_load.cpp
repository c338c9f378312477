// What loading the core library does. The texture-loading lock is created
// by the texture module itself; nothing else runs at load time yet.
