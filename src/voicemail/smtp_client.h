// The mail thread: sends the spooled e-mails.
#pragma once

// Body of the mail thread: works through the mail spool. Never returns.
void smtp_thread();
