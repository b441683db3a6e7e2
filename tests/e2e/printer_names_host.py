"""The scripted host of the printer names session: prints to printers whose names the system's
code page cannot spell, one step each time the session asks for it.

Usage (as the program telnetd runs): printer_names_host.py WORKDIR PRINTER
The session writes the step's name into WORKDIR/step; the host runs each new step once:
  chosen  -> CHOOSEPRINTER PRINTER (its name in UTF-8 in the host command string) and a line in
             transparent print through the printer's driver
  spooler -> print level spooler, and a line in transparent print to the spooler's printer, which
             the user chose in the Spooler setup dialog
WORKDIR/received gets the bytes the program sends; the file WORKDIR/hangup ends it.
"""
import os
import sys

from print_steps import ESC, note_pid, serve
import print_steps

work, printer = sys.argv[1:3]
note_pid(work)


def command(text):
    print_steps.command(text, 0.3)


def chosen():
    command("CHOOSEPRINTER " + printer)
    command("PRINTLEVEL HIGH")
    command('PRINTFONT 10 "DejaVu Sans Mono"')
    command("FLUSHTIMER 1")
    os.write(1, ESC + b"[5iNAMES CHOSEN BY ITS NAME\r\n" + ESC + b"[4iSHOWN\r\n")


def spooler():
    command("PRINTLEVEL SPOOLER")
    os.write(1, ESC + b"[5iNAMES CHOSEN FROM THE LIST\r\n" + ESC + b"[4iSHOWN\r\n")


serve(work, {"chosen": chosen, "spooler": spooler}, b"PRINTER NAMES HOST READY\r\n",
      os.path.join(work, "received"))
