<?php
// The panel's cell asks the camera to initiate a talk with the viewer that holds the talk button: the
// request is left for the next remote status poll. The panel's own cell names no user; its login
// is "console".
$user = str_replace(["\x01", "\r", "\n"], "", $_GET["UserID"] ?? "console");
$socket = fsockopen("127.0.0.1", intval($_GET["PHPPort"] ?? 0), $errno, $error, 10);
if (!$socket) {
    echo "succ=false\n";
    exit;
}
stream_set_timeout($socket, 30);
fwrite($socket, "\x01CI\x01" . $user . "\x01" . ($_GET["SkeyraIP"] ?? "") . "\x01");
// The camera answers "Succ=TRUE" or "Succ=FALSE" without a line end and keeps the connection open:
// the reply is in once the word is whole (or a line end came, or the camera closed); the time-out
// bounds only a camera that does not answer.
$reply = "";
while (!preg_match('/Succ=(TRUE|FALSE)|\n/i', $reply)) {
    $more = fread($socket, 1024);
    if ($more === false || $more === "")
        break;
    $reply .= $more;
}
echo $reply;
fclose($socket);
