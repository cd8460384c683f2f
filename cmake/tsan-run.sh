#!/usr/bin/env bash
# Runs a ThreadSanitizer program. TSan needs its fixed shadow layout, which a kernel's high
# address-randomisation entropy can break; then the program (and every process it starts)
# runs with randomisation off.
bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
if [ "$bits" -gt 28 ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
