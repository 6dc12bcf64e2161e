/* A client library stand-in that has every function the loader asks for but jack_port_get_latency_range. */
/* The loader must refuse it before calling anything. */
extern "C" void jack_client_open() { __builtin_trap(); }
extern "C" void jack_client_close() { __builtin_trap(); }
extern "C" void jack_activate() { __builtin_trap(); }
extern "C" void jack_deactivate() { __builtin_trap(); }
extern "C" void jack_connect() { __builtin_trap(); }
extern "C" void jack_get_ports() { __builtin_trap(); }
extern "C" void jack_get_sample_rate() { __builtin_trap(); }
extern "C" void jack_get_buffer_size() { __builtin_trap(); }
extern "C" void jack_on_shutdown() { __builtin_trap(); }
extern "C" void jack_port_by_name() { __builtin_trap(); }
extern "C" void jack_port_get_buffer() { __builtin_trap(); }
extern "C" void jack_port_name() { __builtin_trap(); }
extern "C" void jack_port_register() { __builtin_trap(); }
extern "C" void jack_port_unregister() { __builtin_trap(); }
extern "C" void jack_set_process_callback() { __builtin_trap(); }
extern "C" void jack_set_xrun_callback() { __builtin_trap(); }
extern "C" void jack_set_error_function() { __builtin_trap(); }
