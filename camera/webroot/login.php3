<?php
// The applet's and the panel's login: the form's user name and password digest are checked by the
// camera against the nonce it issued to this viewer's address; the camera's answer is the page.
$user = $_POST["userID"] ?? "";
$digest = $_POST["password"] ?? "";
// The command socket's fields end at 0x01 and its request at a line end: neither may come from the form.
$user = str_replace(["\x01", "\r", "\n"], "", $user);
$digest = str_replace(["\x01", "\r", "\n"], "", $digest);
$socket = fsockopen("127.0.0.1", intval($_GET["PHPPort"] ?? 0), $errno, $error, 10);
if (!$socket) {
    echo "Succ=FALSE\n";
    exit;
}
stream_set_timeout($socket, 30);
fwrite($socket, "\x01LN\x01" . ($_GET["SkeyraIP"] ?? "") . "\x01" . $user . "\x01" . $digest . "\x01");
echo fgets($socket);
fclose($socket);
