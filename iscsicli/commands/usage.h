#pragma once
// The synopses of the commands whose parsers answer a wrong word count with
// their usage, and of a few whose arguments the help must not leave out. The
// help texts quote the same words, so the usage a parser prints and the help
// cannot drift apart.

#define TCIX_SYN_DEFBIDI "-defbidi <hba_port_inst> <chap_secret>"
#define TCIX_SYN_DUMPCORE "-dumpcore <hba_port_inst> <file>"
#define TCIX_SYN_DUMPNVRAM "-dumpnvram <hba_port_inst> <file>"
#define TCIX_SYN_GCR "-gcr <hba_port_inst> <file>"
#define TCIX_SYN_IMPORT "-import <dest_ports> <source_port> <sets> <file>"
#define TCIX_SYN_LINKCHAP "-linkchap <hba_port_inst> <chap_entry> <tgt_id> [TGTBCA on|off]"
#define TCIX_SYN_MINIDUMP "-minidump <hba_port_inst> <file>"
#define TCIX_SYN_PA "[-PORT <port>] [-INAME <iscsi_name>] -pa <hba_port_inst> <tgt_ip>"
#define TCIX_SYN_PING "-ping <hba_port_inst> <ip> <count> [<packet_size> [<v6_source>]]"
#define TCIX_SYN_SAVE "-save <file>"
#define TCIX_SYN_STADD "-stadd <hba_port_inst> <ip> [<chap_entry> [on|off]]"
#define TCIX_SYN_STRD "-strd <hba_port_inst> <send_target>"
#define TCIX_SYN_STREM "-strem <hba_port_inst> <send_target>"

// Prints "Usage: " and the synopsis, and hands back `rc` for the parser to
// return.
int cl_usage(const char* synopsis, int rc);
