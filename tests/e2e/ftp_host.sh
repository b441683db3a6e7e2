#!/bin/sh
# The test host for host-started FTP, as telnetd runs it (with the work folder as its argument):
# once the test says go, it sends each line of WORK/commands as a host command string (DC1 ...
# US) and keeps the line the program types back (its /S reply) in WORK/replies. A command
# without /S gets no reply: the host goes on once the test has made WORK/done-N (N counts those
# commands from 1).
work=$1
echo $$ >>"$work/host.pids"
stty -echo
i=0
while [ ! -e "$work/go" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
n=0
while IFS= read -r command <&3; do
  printf '\021%s\037' "$command"
  case "$command" in
    */S*) ;;
    *) n=$((n + 1))
       j=0
       while [ ! -e "$work/done-$n" ] && [ $j -lt 600 ]; do sleep 0.1; j=$((j + 1)); done
       continue;;
  esac
  IFS= read -r reply
  printf '%s\n' "$reply" | tr -d '\r' >>"$work/replies"
done 3<"$work/commands"
printf 'host done\r\n'
sleep 30
